import { Modal, ModalBody, ModalContent, ModalHeader, Tab, Tabs, Textarea } from "@heroui/react";
import "animate.css";
import { BsCheckCircle, BsExclamationTriangle, BsXLg } from "react-icons/bs";
import CountFilesView from "../../components/counts/ResultViewCounts";
import { function_title, start_time_text } from "../../core/display";
import { failure_words, GENERAL_FAILURE } from "../../core/failure_words";
import type { StateProps } from "../../state/StateContext";
import { partial_failure } from "../../tasks/display_status";
import TaskDetails from "./TaskDetails";
import { COUNT_FILES_FUNCTION, has_details, has_outputs, mark_result_read } from "./task_view";

function ErrorText({ T, message }: { T: StateProps["T"]; message: string }) {
  const lines = message.split("\n").length;
  const { key } = failure_words(message);
  return (
    <div className="flex flex-col items-center gap-2 text-danger select-text text-center">
      <span>{T("app.result.task_error")}</span>
      {key !== GENERAL_FAILURE && <span aria-label="Failure">{T(key)}</span>}
      {lines > 1 ? (
        <Textarea
          isReadOnly
          aria-label="Task error"
          className="w-full"
          classNames={{ input: "h-[10rem] min-h-[10rem]" }}
          disableAutosize
          value={message}
          onDoubleClick={(event) => (event.target as HTMLTextAreaElement).select?.()}
        />
      ) : (
        <span className={key !== GENERAL_FAILURE ? "text-small opacity-80" : ""}>{message}</span>
      )}
    </div>
  );
}

export default function TaskResultModal({ stateProps }: { stateProps: StateProps }) {
  const { T, selectedTaskId, showTaskResult, setShowTaskResult } = stateProps;
  if (!selectedTaskId) return null;
  const record = window.fileTaskManager.tasks[selectedTaskId];
  if (!record?.result) return null;
  mark_result_read(record);

  const result = record.result;
  const display = result.displayStatus;
  const outputs = has_outputs(result);
  const details = has_details(result);
  const is_ok = display?.isOk === true;
  const partly = partial_failure(result);
  const preview = result.dry_run === true;
  const script_note = preview && typeof result.message === "string" ? result.message : "";

  return (
    <Modal
      aria-label="Task Result Modal"
      size="5xl"
      backdrop="blur"
      scrollBehavior="outside"
      isOpen={showTaskResult}
      onOpenChange={(open) => {
        if (!open) setShowTaskResult(false);
      }}
      classNames={{ closeButton: "rounded-full" }}
      closeButton={
        <button aria-label="Close">
          <BsXLg size={20} />
        </button>
      }
    >
      <ModalContent>
        <ModalHeader className="flex flex-row items-baseline gap-2">
          <span>{function_title(record.the_function)}</span>
          <span className="text-small font-normal opacity-60">({start_time_text(record)})</span>
        </ModalHeader>
        <ModalBody className="pb-6">
          {partly ? (
            // A success with failed rows: a warning in place of the tick, at every showing.
            <div className="flex flex-row items-center justify-center gap-2 text-warning-600 text-large">
              <BsExclamationTriangle id="partial-icon" size={28} className="shrink-0" />
              <span aria-label="Failed share">{T("app.result.partly_failed", [partly.failed, partly.total])}</span>
            </div>
          ) : null}
          {is_ok && !partly && record.status.result_read_times <= 1 && (
            <div className="flex justify-center">
              <BsCheckCircle
                id="done-icon"
                size={68}
                className="text-success animate__animated animate__bounceIn bounceIn"
              />
            </div>
          )}
          {preview ? (
            <div aria-label="Preview note" className="flex flex-col items-center gap-1 text-center text-small">
              <span className="font-semibold">{T("app.result.preview_note")}</span>
              {script_note ? <span>{T(script_note, [], false)}</span> : null}
            </div>
          ) : null}
          {outputs || details ? (
            <Tabs aria-label="Task result tabs" variant="solid" className="flex justify-center">
              {outputs ? (
                <Tab key="outputs" title={T("app.result.outputs")}>
                  {record.the_function?.name === COUNT_FILES_FUNCTION ? (
                    <CountFilesView T={T} counts={result.output} />
                  ) : null}
                </Tab>
              ) : null}
              {details ? (
                <Tab key="details" title={T("app.result.details")}>
                  <TaskDetails result={result} T={T} />
                </Tab>
              ) : null}
            </Tabs>
          ) : !is_ok ? (
            <ErrorText T={T} message={display?.errorMessage ?? ""} />
          ) : null}
        </ModalBody>
      </ModalContent>
    </Modal>
  );
}
