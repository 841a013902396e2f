import { Link } from "@heroui/react";
import { BsArrowRight } from "react-icons/bs";
import { useNavigate } from "react-router";
import LoadingSpinner from "../../layout/LoadingSpinner";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";
import ToolRow from "./ToolRow";
import type { ToolList } from "./tool_rules";

type Translate = ReturnType<typeof useStateProps>["T"];

function ToolGroup({ title, ids, T }: { title: string; ids: string[] | undefined; T: Translate }) {
  return (
    <section aria-label={title} className="flex flex-col gap-1">
      <h2 className="font-bold opacity-50 px-4">{T(title)}</h2>
      {ids === undefined ? (
        <LoadingSpinner />
      ) : ids.length === 0 ? (
        <span className="px-4 opacity-50">({T("app.tools.no-tools")})</span>
      ) : (
        ids.map((id) => <ToolRow key={id} id={id} T={T} />)
      )}
    </section>
  );
}

export default function ToolsPage() {
  const { T } = useStateProps();
  const navigate = useNavigate();
  const tools = window.app.tools as ToolList | null;
  const names = (list: string[] | undefined) => (tools ? (Array.isArray(list) ? list : []) : undefined);
  return (
    <MainLayout>
      <div aria-label="ToolsPage" className="flex flex-col w-full gap-6 px-6 py-4">
        <header className="flex flex-col items-center gap-1 text-center">
          <span className="opacity-50">{T("app.tools.description")}</span>
          <span className="text-small opacity-40">
            {T("If you encounter difficulties in installing the tool, you can contact us for help.")}{" "}
            <Link
              size="sm"
              className="cursor-pointer"
              aria-label="contact-link"
              onPress={() => navigate("/settings#section-contact")}
            >
              <BsArrowRight size={14} />
            </Link>
          </span>
        </header>
        <ToolGroup title="app.tools.executable-tools" ids={names(tools?.exe_names)} T={T} />
        <ToolGroup title="app.tools.model-tools" ids={names(tools?.model_names)} T={T} />
      </div>
    </MainLayout>
  );
}
