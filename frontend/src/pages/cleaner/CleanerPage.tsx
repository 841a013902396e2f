import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";

export default function CleanerPage() {
  const { T } = useStateProps();
  return (
    <MainLayout>
      <div className="flex flex-col h-full py-4 px-6 gap-4">
        <div className="font-bold text-[1.25rem]">{T("Coming Soon")}</div>
        <div className="text-[0.875rem] opacity-60">
          {T("This feature is under development and will be available in the next release.")}
        </div>
      </div>
    </MainLayout>
  );
}
