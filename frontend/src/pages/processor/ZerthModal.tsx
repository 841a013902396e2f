import { useEffect, useState, type FormEvent } from "react";
import toast from "react-hot-toast";
import { Button, Modal, ModalBody, ModalContent, ModalFooter, ModalHeader } from "@heroui/react";
import type { NavigateFunction } from "react-router";
import { failure_toast } from "../../components/FailureText";
import { error_text } from "../../core/backend";
import { function_summary, function_title } from "../../core/display";
import { update_selected_paths } from "../../core/selection";
import type { StateProps } from "../../state/StateContext";
import { load_tasks_page } from "../tasks/load_tasks_page";
import { type DeletionCount, type ToolCheck, useDeletionCount, useToolCheck } from "./form_state";
import { run_task } from "./run_task";
import { ConfirmDeletion, DeletionNotice, MissingToolNotice } from "./RunNotices";
import { regex_error } from "./variables/form_checks";
import { focus_field, validate_variables, VARIABLE_PROBLEM_TOAST } from "./variables/validate_variables";
import { field_selector, regex_fields } from "./variables/variable_rules";
import VariableFields from "./variables/VariableFields";

type Props = StateProps & { navigate: NavigateFunction };

const FORM_ID = "file_function-form";

// Whether the tools a function needs are known to run.
const tools_ready = (tools: ToolCheck) => !tools.checking && tools.missing.length === 0;
// Whether a deletion, if the values ask for one, has a count of files to take.
const deletion_ready = (deletion: DeletionCount) =>
  deletion.state === "none" || (deletion.state === "counted" && deletion.count > 0);

// Run is offered only once nothing stands in its way: a missing tool takes it
// away, and a deletion turns it into a red button naming how many files go.
function RunButton({ T, tools, deletion }: { T: Props["T"]; tools: ToolCheck; deletion: DeletionCount }) {
  if (!tools_ready(tools)) return null;
  if (deletion.state === "none") {
    return (
      <Button color="success" type="submit" form={FORM_ID}>
        {T("app.zerths.run")}
      </Button>
    );
  }
  const count = deletion.state === "counted" ? deletion.count : 0;
  let text = T(count === 1 ? "app.zerths.delete.one" : "app.zerths.delete.many", [count]);
  if (deletion.state === "counting") text = T("app.zerths.delete.counting");
  if (deletion.state === "failed") text = T("app.zerths.run");
  return (
    <Button color="danger" type="submit" form={FORM_ID} isDisabled={!deletion_ready(deletion)}>
      {text}
    </Button>
  );
}

// The checks the back end answers: each pattern compiled by the engine that runs it.
async function check_patterns(variables: unknown, T: Props["T"], mark: (name: string, text: string) => void) {
  for (const { variable, pattern } of regex_fields(variables, window.fileTaskManager.prepared.args)) {
    const message = await regex_error(String(variable.regex_engine), pattern);
    if (message === null) continue;
    const text = T("app.zerths.check.regex", [message]);
    toast.error(text, { id: VARIABLE_PROBLEM_TOAST });
    mark(String(variable.name), text);
    focus_field(field_selector(variable.name));
    return false;
  }
  return true;
}

export default function ZerthModal(props: Props) {
  const { T, supportedFileFunctions, selectedFileFunctionName, showModalZerth, setShowModalZerth, navigate } = props;
  const [errors, setErrors] = useState<Record<string, string>>({});
  // Bumped by every change of a value, so the run button weighs the values again.
  const [, setRevision] = useState(0);
  const [checking, setChecking] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const definition = selectedFileFunctionName ? supportedFileFunctions?.items?.[selectedFileFunctionName] : undefined;
  const variables = definition?.variables;
  const open = showModalZerth && Boolean(definition);
  const tools = useToolCheck(variables, open);
  const deletion = useDeletionCount(variables, open);
  useEffect(() => {
    if (showModalZerth) void load_tasks_page();
    setErrors({});
    setConfirming(false);
  }, [showModalZerth, selectedFileFunctionName]);
  if (!selectedFileFunctionName) return null;

  const mark = (name: string, text: string) => setErrors((previous) => ({ ...previous, [name]: text }));
  const close = () => {
    toast.dismiss(VARIABLE_PROBLEM_TOAST);
    setShowModalZerth(false);
  };

  // The question gives way to the buttons again, and the focus to the run button.
  const keep_files = () => {
    setConfirming(false);
    requestAnimationFrame(() => document.querySelector<HTMLButtonElement>(`button[form="${FORM_ID}"]`)?.focus());
  };

  const start = () => {
    setConfirming(false);
    toast.dismiss(VARIABLE_PROBLEM_TOAST);
    setShowModalZerth(false);
    const started = run_task({ ...props, file_function: definition });
    void update_selected_paths({
      action: "replace",
      paths: window.fileProcessor.paths.selected,
      notify: false,
      stateProps: props,
    });
    started
      .then(() => navigate("/tasks"))
      .catch((error) => {
        console.error(error);
        failure_toast("Failed to start task: " + error_text(error));
      });
  };

  const on_submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // Enter in a field submits too: the same conditions as the button's.
    if (checking || !tools_ready(tools) || !deletion_ready(deletion)) return;
    if (validate_variables(definition, mark)) return;
    setChecking(true);
    const fine = await check_patterns(variables, T, mark);
    setChecking(false);
    if (!fine) return;
    if (deletion.state === "counted") setConfirming(true);
    else start();
  };

  return (
    <Modal
      aria-label="Zerth Modal"
      size="5xl"
      backdrop="blur"
      scrollBehavior="inside"
      isOpen={showModalZerth}
      onOpenChange={(is_open) => {
        if (!is_open) close();
      }}
    >
      <ModalContent>
        <ModalHeader className="justify-center">{function_title(definition)}</ModalHeader>
        <ModalBody>
          <p className="text-small text-center">{function_summary(definition)}</p>
          <MissingToolNotice T={T} tools={tools} navigate={navigate} close={close} />
          <form
            id={FORM_ID}
            aria-label="Zerth Form"
            className="flex flex-col gap-4"
            noValidate
            onSubmit={(event) => void on_submit(event)}
            onInvalid={(event) => console.error("Form invalid: ", event)}
          >
            <VariableFields
              stateProps={props}
              errors={errors}
              setError={mark}
              onChange={() => {
                setConfirming(false);
                setRevision((previous) => previous + 1);
              }}
            />
            <DeletionNotice T={T} deletion={deletion} />
          </form>
        </ModalBody>
        <ModalFooter className="justify-center gap-4">
          {confirming && deletion.state === "counted" ? (
            <ConfirmDeletion T={T} count={deletion.count} onCancel={keep_files} onConfirm={start} />
          ) : (
            <>
              <Button variant="flat" onPress={() => setShowModalZerth(false)}>
                {T("app.zerths.cancel")}
              </Button>
              <RunButton T={T} tools={tools} deletion={deletion} />
            </>
          )}
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
