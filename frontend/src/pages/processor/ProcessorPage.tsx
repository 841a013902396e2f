import { useNavigate } from "react-router";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";
import SelectionArea from "./SelectionArea";
import ZerthBar from "./ZerthBar";
import ZerthFinderModal from "./ZerthFinderModal";
import ZerthModal from "./ZerthModal";

export default function ProcessorPage() {
  const stateProps = useStateProps();
  const navigate = useNavigate();
  const props = { ...stateProps, navigate };
  const names = props.supportedFileFunctions?.names;
  return (
    <MainLayout>
      <div aria-label="ProcessorPage" className="flex flex-col w-full h-full p-4 gap-2 min-h-0">
        <SelectionArea {...props} />
        {Array.isArray(names) && names.length > 0 ? <ZerthBar {...props} /> : null}
      </div>
      <ZerthModal {...props} />
      <ZerthFinderModal {...props} />
    </MainLayout>
  );
}
