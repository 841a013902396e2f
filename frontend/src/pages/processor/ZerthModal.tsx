import { useEffect, type FormEvent } from "react";
import toast from "react-hot-toast";
import { Button, Modal, ModalBody, ModalContent, ModalHeader } from "@heroui/react";
import type { NavigateFunction } from "react-router";
import { error_text } from "../../core/backend";
import { function_summary, function_title } from "../../core/display";
import { update_selected_paths } from "../../core/selection";
import type { StateProps } from "../../state/StateContext";
import { load_tasks_page } from "../tasks/load_tasks_page";
import { run_task } from "./run_task";
import { validate_variables, VARIABLE_PROBLEM_TOAST } from "./variables/validate_variables";
import VariableFields from "./variables/VariableFields";

type Props = StateProps & { navigate: NavigateFunction };

function ZerthModalButtons({ T, setShowModalZerth }: Props) {
  return (
    <div className="flex flex-row justify-center gap-4 w-full pt-2">
      <Button variant="flat" onPress={() => setShowModalZerth(false)}>
        {T("app.zerths.cancel")}
      </Button>
      <Button color="success" type="submit">
        {T("app.zerths.run")}
      </Button>
    </div>
  );
}

export default function ZerthModal(props: Props) {
  const { supportedFileFunctions, selectedFileFunctionName, showModalZerth, setShowModalZerth, navigate } = props;
  useEffect(() => {
    if (showModalZerth) void load_tasks_page();
  }, [showModalZerth]);
  if (!selectedFileFunctionName) return null;
  const definition = supportedFileFunctions?.items?.[selectedFileFunctionName];

  const on_submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (validate_variables(definition)) return;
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
        toast.error("Failed to start task: " + error_text(error));
      });
  };

  return (
    <Modal
      aria-label="Zerth Modal"
      size="5xl"
      backdrop="blur"
      scrollBehavior="outside"
      isOpen={showModalZerth}
      onOpenChange={(open) => {
        if (open) return;
        toast.dismiss(VARIABLE_PROBLEM_TOAST);
        setShowModalZerth(false);
      }}
    >
      <ModalContent>
        <ModalHeader className="justify-center opacity-70">{function_title(definition)}</ModalHeader>
        <ModalBody className="pb-6">
          <p className="text-small text-center">{function_summary(definition)}</p>
          <form
            id="file_function-form"
            aria-label="Zerth Form"
            className="flex flex-col gap-4"
            noValidate
            onSubmit={on_submit}
            onInvalid={(event) => console.error("Form invalid: ", event)}
          >
            <VariableFields stateProps={props} />
            <ZerthModalButtons {...props} />
          </form>
        </ModalBody>
      </ModalContent>
    </Modal>
  );
}
