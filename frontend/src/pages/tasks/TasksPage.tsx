import { Divider } from "@heroui/react";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";
import TaskResultModal from "./TaskResultModal";
import TaskRow from "./TaskRow";
import { newest_first } from "./task_view";

export default function TasksPage() {
  const stateProps = useStateProps();
  const { T, setSelectedTaskId, setShowTaskResult } = stateProps;
  const records = newest_first(window.fileTaskManager.tasks);
  const openResult = (task_id: string) => {
    setSelectedTaskId(task_id);
    setShowTaskResult(true);
  };
  return (
    <MainLayout>
      <div aria-label="TasksPage" className="flex flex-col w-full p-4 gap-2">
        <p className="text-center opacity-50">{T("app.tasks.description")}</p>
        <div className="flex flex-col w-full">
          {records.map((record) => (
            <TaskRow key={record.task_id} record={record} T={T} openResult={openResult} />
          ))}
        </div>
        <Divider className="w-24 mx-auto my-4" />
      </div>
      <TaskResultModal stateProps={stateProps} />
    </MainLayout>
  );
}
