import { useNavigate } from "react-router";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";
import { useDragOver } from "./drag_over";
import SelectionArea from "./SelectionArea";
import ZerthBar from "./ZerthBar";
import ZerthFinderModal from "./ZerthFinderModal";
import ZerthModal from "./ZerthModal";

export default function ProcessorPage() {
  const stateProps = useStateProps();
  const navigate = useNavigate();
  const props = { ...stateProps, navigate };
  const names = props.supportedFileFunctions?.names;
  const dragOver = useDragOver();
  return (
    <MainLayout>
      <div aria-label="ProcessorPage" className="flex flex-col w-full h-full p-4 gap-2 min-h-0">
        <div
          aria-label="selection-drop-target"
          data-drag-over={dragOver || undefined}
          className={
            "relative flex flex-col min-h-0 rounded-medium" +
            (dragOver ? " outline-dashed outline-2 outline-offset-2 outline-primary" : "")
          }
        >
          <SelectionArea {...props} />
          {dragOver && (
            <div className="absolute inset-0 z-10 flex items-center justify-center rounded-medium bg-primary-50/90 text-primary font-semibold pointer-events-none">
              {props.T("app.paths.drop-here")}
            </div>
          )}
        </div>
        {Array.isArray(names) && names.length > 0 ? <ZerthBar {...props} /> : null}
      </div>
      <ZerthModal {...props} />
      <ZerthFinderModal {...props} />
    </MainLayout>
  );
}
