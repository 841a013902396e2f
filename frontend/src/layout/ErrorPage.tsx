import { useRouteError } from "react-router";
import { useStateProps } from "../state/StateContext";
import MainLayout from "./MainLayout";

export default function ErrorPage() {
  const { T } = useStateProps();
  console.error("Page error:", useRouteError());
  return (
    <MainLayout>
      <div className="p-6">{T("Page error")}</div>
    </MainLayout>
  );
}
