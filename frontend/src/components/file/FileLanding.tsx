import { BsFileEarmarkArrowDown, BsFolderPlus } from "react-icons/bs";
import PlainButton from "../PlainButton";
import PlainTooltip from "../PlainTooltip";
import "./FileLanding.css";

export interface OpenFileDialogArgs {
  event?: unknown;
  isDirectory: boolean;
  isAppend?: boolean;
}

interface Props {
  T: (key: string, args?: unknown[]) => string;
  openFileDialog: (args: OpenFileDialogArgs) => void;
  showDirectoryButton?: boolean;
  [key: string]: unknown;
}

// Invites the user to choose files (and, where allowed, folders). Dropped
// files reach the window's own drop listener, not this zone.
export default function FileLanding({ T, openFileDialog, showDirectoryButton }: Props) {
  return (
    <div className="flex flex-row gap-2 w-full">
      <PlainButton
        id="file-landing"
        aria-label="button-file-landing"
        variant="bordered"
        radius="sm"
        className="select-none"
        onPress={(event) => openFileDialog({ event, isDirectory: false })}
      >
        <div className="flex flex-col items-center justify-center gap-2">
          <BsFileEarmarkArrowDown className="landing-icon" />
          <span className="landing-text">{T("app.paths.file-landing-placeholder", [T("app.paths.files")])}</span>
        </div>
      </PlainButton>
      {showDirectoryButton && (
        <PlainTooltip
          content={T("app.paths.add-folders")}
          placement="left"
          showArrow
          closeDelay={50}
          classNames={{ base: "before:bg-success" }}
        >
          <PlainButton
            isIconOnly
            aria-label="button-folder-add"
            variant="light"
            className="h-auto opacity-50"
            onPress={(event) => openFileDialog({ event, isDirectory: true })}
          >
            <BsFolderPlus size={20} />
          </PlainButton>
        </PlainTooltip>
      )}
    </div>
  );
}
