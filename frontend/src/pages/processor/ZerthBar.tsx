import { Button, Tooltip } from "@heroui/react";
import { BsArrowsExpand } from "react-icons/bs";
import { function_summary, function_title } from "../../core/display";
import { select_file_function } from "../../core/selection";
import type { StateProps } from "../../state/StateContext";
import { is_starred } from "./variables/variable_rules";

export default function ZerthBar(props: StateProps) {
  const { T, supportedFileFunctions, setShowModalZerth, setShowModalZerthFinder } = props;
  const names: string[] = Array.isArray(supportedFileFunctions?.names) ? supportedFileFunctions.names : [];
  const starred = names.filter((id) => is_starred(window.app.config.zerths, id));
  return (
    <div className="flex flex-row items-center gap-2 w-full py-2">
      <span className="whitespace-nowrap text-small opacity-70">{T("app.zerths.title")}</span>
      <div aria-label="BarZerths" className="flex flex-row gap-2 overflow-x-scroll scrollbar-hide min-w-0 flex-grow">
        {starred.map((id) => {
          const definition = supportedFileFunctions.items?.[id];
          return (
            <Tooltip key={id} content={function_summary(definition)} placement="bottom" delay={50} closeDelay={400}>
              <Button
                size="sm"
                radius="full"
                variant="bordered"
                className="shrink-0"
                onPress={() => {
                  select_file_function({ value: id, stateProps: props });
                  setShowModalZerth(true);
                }}
              >
                {function_title(definition)}
              </Button>
            </Tooltip>
          );
        })}
      </div>
      <Tooltip content={T("app.zerths.expand-all")} delay={0} closeDelay={50}>
        <Button isIconOnly size="sm" variant="light" aria-label="Expand all functions" onPress={() => setShowModalZerthFinder(true)}>
          <BsArrowsExpand size={16} />
        </Button>
      </Tooltip>
    </div>
  );
}
