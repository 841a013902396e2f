import { useEffect, useRef, useState } from "react";
import { Button, Modal, ModalBody, ModalContent, ModalHeader, Tooltip } from "@heroui/react";
import { BsStar, BsStarFill } from "react-icons/bs";
import { function_summary, function_title } from "../../core/display";
import { select_file_function } from "../../core/selection";
import type { StateProps } from "../../state/StateContext";
import { is_starred, toggled_star } from "./variables/variable_rules";

function ZerthCard({ id, props }: { id: string; props: StateProps }) {
  const { T, supportedFileFunctions, updateZerthConfigItems, setShowModalZerthFinder, setShowModalZerth } = props;
  const definition = supportedFileFunctions.items?.[id];
  const starred = is_starred(window.app.config.zerths, id);
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const toggle = () => {
    const entry = toggled_star(window.app.config.zerths, id);
    updateZerthConfigItems({ [id]: entry });
    setNotice(entry.star === true ? "app.zerths.stared" : "app.zerths.un-stared");
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setNotice(null), 800);
  };

  return (
    <Tooltip
      content={function_summary(definition)}
      isDisabled={!function_summary(definition)}
      delay={50}
      closeDelay={400}
    >
      <div className="file_function-card relative flex flex-row items-center gap-1 border-1 border-default-200 rounded-medium px-2 py-1">
        <Button
          variant="light"
          size="sm"
          onPress={() => {
            select_file_function({ value: id, stateProps: props });
            setShowModalZerthFinder(false);
            setShowModalZerth(true);
          }}
        >
          {function_title(definition)}
        </Button>
        <Button isIconOnly size="sm" variant="light" className="star" aria-label="Star" onPress={toggle}>
          {starred ? <BsStarFill size={14} /> : <BsStar size={14} />}
        </Button>
        {notice !== null && (
          <span
            role="status"
            className="absolute inset-0 z-10 flex items-center justify-center pointer-events-none whitespace-nowrap rounded-medium bg-content2/95 px-2 text-small"
          >
            {T(notice)}
          </span>
        )}
      </div>
    </Tooltip>
  );
}

export default function ZerthFinderModal(props: StateProps) {
  const { T, supportedFileFunctions, showModalZerthFinder, setShowModalZerthFinder } = props;
  const names: string[] = Array.isArray(supportedFileFunctions?.names) ? supportedFileFunctions.names : [];
  return (
    <Modal
      aria-label="Zerth Finder Modal"
      size="5xl"
      backdrop="blur"
      scrollBehavior="inside"
      isOpen={showModalZerthFinder}
      onOpenChange={(open) => {
        if (!open) setShowModalZerthFinder(false);
      }}
    >
      <ModalContent>
        <ModalHeader>{T("app.zerths.select")}</ModalHeader>
        <ModalBody className="pb-6">
          {names.length > 0 ? (
            <div className="flex flex-row flex-wrap gap-2 overflow-y-auto">
              {names.map((id) => (
                <ZerthCard key={id} id={id} props={props} />
              ))}
            </div>
          ) : (
            <span className="opacity-70">{T("app.zerths.no-matched")}</span>
          )}
        </ModalBody>
      </ModalContent>
    </Modal>
  );
}
