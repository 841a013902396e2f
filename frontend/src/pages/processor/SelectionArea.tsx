import { Button, Tooltip } from "@heroui/react";
import { memo } from "react";
import { BsFileEarmarkPlus, BsFolderPlus, BsInfoCircle, BsTrash3, BsXLg } from "react-icons/bs";
import type { NavigateFunction } from "react-router";
import FileLanding, { OpenFileDialogArgs } from "../../components/file/FileLanding";
import { dialog_paths, open_dialog } from "../../components/file/dialogs";
import { file_icon } from "../../components/file/file_icon";
import type { StateProps } from "../../state/StateContext";
import MiddlePath from "../../components/MiddlePath";
import PlainButton from "../../components/PlainButton";
import PlainTooltip from "../../components/PlainTooltip";
import VirtualRows from "../../components/VirtualRows";
import { display_name, ParsedPath } from "./selection_view";

type Props = StateProps & { navigate: NavigateFunction };

// Chosen paths join the selection after the ones already there.
async function openFileDialog({ isDirectory, isAppend = true }: OpenFileDialogArgs): Promise<void> {
  let answer: unknown;
  try {
    answer = await open_dialog({ multiple: true, directory: isDirectory });
  } catch (error) {
    console.error("open_dialog error:", error);
    return;
  }
  if (answer === null || answer === undefined) return;
  const paths = new Set<string>(isAppend ? window.fileProcessor.paths.selected : []);
  for (const path of dialog_paths(answer)) paths.add(path);
  await window.fileProcessor.pathMethods.append?.([...paths]);
}

function SelectionToolbar({ T }: Props) {
  const tip = { delay: 50, closeDelay: 50, placement: "bottom" as const };
  return (
    <div className="flex flex-row gap-1 p-1">
      <Tooltip content={T("app.paths.add-files")} {...tip}>
        <Button
          variant="flat"
          size="sm"
          aria-label="Add files"
          onPress={() => void openFileDialog({ isDirectory: false, isAppend: true })}
        >
          <BsFileEarmarkPlus size={16} />
        </Button>
      </Tooltip>
      <Tooltip content={T("app.paths.add-folders")} {...tip}>
        <Button
          variant="flat"
          size="sm"
          aria-label="Add folders"
          onPress={() => void openFileDialog({ isDirectory: true, isAppend: true })}
        >
          <BsFolderPlus size={16} />
        </Button>
      </Tooltip>
      <Tooltip content={T("app.paths.clear-selected")} {...tip}>
        <Button
          variant="flat"
          size="sm"
          aria-label="Clear selection"
          onPress={() => void window.fileProcessor.pathMethods.clear?.()}
        >
          <BsTrash3 size={16} />
          <span aria-label="Selection count">{window.fileProcessor.paths.selected.length}</span>
        </Button>
      </Tooltip>
    </div>
  );
}

// Every row has this height (h-9), so the list never measures a row.
const PATH_ROW_HEIGHT = 36;

interface PathRowProps {
  path: ParsedPath;
  index: number;
  T: Props["T"];
  setPathOfFileView: Props["setPathOfFileView"];
  navigate: NavigateFunction;
}

// Drawn again only when its own values change, not with every change of the
// shared state.
const PathRow = memo(function PathRow({ path, index, T, setPathOfFileView, navigate }: PathRowProps) {
  // Plain buttons and tooltips: the list draws a screenful of rows at once.
  const tip = { delay: 50, closeDelay: 50, placement: "left" as const };
  return (
    <div
      aria-label={`PathRow ${index + 1}`}
      className="group flex flex-row items-center gap-2 px-2 h-9 hover:bg-default-100 focus-within:bg-default-100"
    >
      <span className="text-small opacity-50 min-w-6 text-right shrink-0">{index + 1}</span>
      <span className="opacity-50 shrink-0">{file_icon(path.is_dir, path.ext, { size: 16 })}</span>
      <span className="min-w-0 shrink-0 max-w-[60%]">
        <MiddlePath path={display_name(path)} max={40} />
      </span>
      <span className="text-small opacity-50 invisible group-hover:visible group-focus-within:visible min-w-0 overflow-hidden">
        <MiddlePath path={String(path.rel_full ?? "")} max={48} />
      </span>
      <div className="flex-grow" />
      {/* Faded out rather than hidden, so that Tab still reaches the buttons
          and shows them while one of them has the focus. */}
      <div className="flex flex-row gap-1 opacity-0 group-hover:opacity-100 group-focus-within:opacity-100">
        <PlainTooltip content={T("app.paths.info")} {...tip}>
          <PlainButton
            isIconOnly
            size="sm"
            variant="light"
            aria-label="Path info"
            onPress={() => {
              setPathOfFileView(path.full);
              navigate("/");
            }}
          >
            <BsInfoCircle size={14} />
          </PlainButton>
        </PlainTooltip>
        <PlainTooltip content={T("app.paths.cancel")} {...tip}>
          <PlainButton
            isIconOnly
            size="sm"
            variant="light"
            aria-label="Remove path"
            onPress={() => void window.fileProcessor.pathMethods.remove?.([path.full])}
          >
            <BsXLg size={14} />
          </PlainButton>
        </PlainTooltip>
      </div>
    </div>
  );
});

function SelectionList(props: Props) {
  const paths = props.parsedPaths as ParsedPath[];
  return (
    <div className="flex flex-col border-1 border-default-200 rounded-medium min-h-0 max-h-full">
      <SelectionToolbar {...props} />
      <VirtualRows
        className="overflow-y-scroll"
        count={paths.length}
        rowHeight={PATH_ROW_HEIGHT}
        renderRow={(index) => (
          <PathRow
            path={paths[index]}
            index={index}
            T={props.T}
            setPathOfFileView={props.setPathOfFileView}
            navigate={props.navigate}
          />
        )}
      />
    </div>
  );
}

export default function SelectionArea(props: Props) {
  if (props.parsedPaths.length === 0) {
    return <FileLanding {...props} openFileDialog={(args) => void openFileDialog(args)} showDirectoryButton={true} />;
  }
  return <SelectionList {...props} />;
}
