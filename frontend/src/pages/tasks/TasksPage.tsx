import { Button, Divider } from "@heroui/react";
import { useNavigate } from "react-router";
import VirtualRows from "../../components/VirtualRows";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";
import TaskResultModal from "./TaskResultModal";
import TaskRow, { TASK_ROW_HEIGHT } from "./TaskRow";
import { newest_first } from "./task_view";

export default function TasksPage() {
  const stateProps = useStateProps();
  const { T, setSelectedTaskId, setShowTaskResult } = stateProps;
  const navigate = useNavigate();
  const records = newest_first(window.fileTaskManager.tasks);
  const openResult = (task_id: string) => {
    setSelectedTaskId(task_id);
    setShowTaskResult(true);
  };
  return (
    <MainLayout>
      <div aria-label="TasksPage" className="flex flex-col w-full h-full min-h-0 p-4 gap-2">
        <p className="text-center opacity-50">{T("app.tasks.description")}</p>
        {records.length === 0 ? (
          <div aria-label="no-tasks" className="flex flex-col items-center gap-3 pt-8">
            <p className="text-center">{T("app.tasks.empty")}</p>
            <Button
              color="primary"
              variant="flat"
              aria-label="to-processor"
              onPress={() => void navigate("/processor")}
            >
              {T("app.tasks.to-processor")}
            </Button>
          </div>
        ) : (
          <>
            <VirtualRows
              className="w-full shrink"
              count={records.length}
              rowHeight={TASK_ROW_HEIGHT}
              renderRow={(index) => (
                <TaskRow key={records[index].task_id} record={records[index]} T={T} openResult={openResult} />
              )}
            />
            <Divider className="w-24 mx-auto my-4 shrink-0" />
          </>
        )}
      </div>
      <TaskResultModal stateProps={stateProps} />
    </MainLayout>
  );
}
