import { Link } from "@heroui/react";
import { useNavigate } from "react-router";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";

export default function NotFoundPage() {
  const { T } = useStateProps();
  const navigate = useNavigate();
  return (
    <MainLayout>
      <div aria-label="NotFoundPage" className="flex flex-col items-center justify-center gap-2 w-full p-6">
        <span className="text-4xl font-semibold opacity-40">404</span>
        <span>{T("app.not-found.title")}</span>
        <Link className="cursor-pointer" onPress={() => navigate("/")}>
          {T("app.not-found.back")}
        </Link>
      </div>
    </MainLayout>
  );
}
