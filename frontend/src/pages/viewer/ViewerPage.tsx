import { lazy, Suspense, useEffect, useReducer, useRef, useState } from "react";
import { Button, Link } from "@heroui/react";
import { useNavigate } from "react-router";
import toast from "react-hot-toast";
import { BsArrowRightShort, BsXLg } from "react-icons/bs";
import CopyField from "../../components/CopyField";
import { failure_toast } from "../../components/FailureText";
import FileLanding from "../../components/file/FileLanding";
import { dialog_paths, open_dialog } from "../../components/file/dialogs";
import { file_icon } from "../../components/file/file_icon";
import { call_action } from "../../core/backend";
import MainLayout from "../../layout/MainLayout";
import { useStateProps } from "../../state/StateContext";
import { bind_file_drop } from "./file_drop";
import {
  cached_file_info,
  failure_message,
  FileInfo,
  has_digest,
  HASH_TYPES,
  HashType,
  load_file_info,
  request_digest,
} from "./file_info";
import MetadataTree from "./MetadataTree";
import { select_file_function } from "../../core/selection";
import {
  basic_rows,
  carries_metadata,
  CLEAR_METADATA_FUNCTION,
  file_group,
  file_needs_metadata_tool,
  is_dir,
  metadata_nodes,
  metadata_tool_missing,
  Translate,
  type_extension,
} from "./view_rules";

// The count tables (and the table widgets behind them) are fetched when a
// folder is shown, not with the first screen.
const load_count_view = () => import("../../components/counts/ResultViewCounts");
const CountFilesView = lazy(load_count_view);

const HASH_LABELS: Record<HashType, string> = { md5: "MD5:", sha1: "SHA1:", sha256: "SHA256:" };

// Shown at once, while the Processor's screen and the selection's reading may
// still take a moment, then replaced by the outcome.
function notify_drop_added(count: number, done: Promise<void>, T: Translate) {
  const id = "drop-added";
  if (count === 0) {
    toast(T("app.paths.drop-nothing-new"), { id });
    return;
  }
  toast.loading(T("app.paths.drop-adding", [count]), { id });
  done.then(
    () => toast.success(T("app.paths.drop-added", [count]), { id }),
    () => toast.dismiss(id),
  );
}

// An entry is worth showing once the back end has named its path.
function showable(info: FileInfo | undefined): boolean {
  return typeof info?.basic?.data?.PathName === "string" && info.basic.data.PathName !== "";
}

// Where the metadata program is missing: what it would add, and the way to
// the screen that installs it.
function MetadataToolHint({ T, toTools, className }: { T: Translate; toTools: () => void; className: string }) {
  return (
    <p aria-label="metadata-tool-hint" className={"text-small opacity-50 " + className}>
      ({T("Recommend installing Exiftool for more metadata support.", [], false)}{" "}
      {T("Go dependencies page to install Exiftool", [], false)}
      <Link
        href="/tools"
        size="sm"
        aria-label="go-to-tools"
        className="align-middle"
        onPress={toTools}
        onClick={(event) => event.preventDefault()}
      >
        <BsArrowRightShort size={20} />
      </Link>
      )
    </p>
  );
}

function FactRows({ info, T }: { info: FileInfo; T: Translate }) {
  return (
    <div aria-label="file-facts" className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-small">
      {basic_rows(info.basic.data, T).map((row) => (
        <div key={row.key} className="contents">
          <span className="opacity-60 whitespace-nowrap">{row.label}</span>
          <span className="select-text break-all">{row.value}</span>
        </div>
      ))}
    </div>
  );
}

function DigestRows({ info, T, changed }: { info: FileInfo; T: Translate; changed: () => void }) {
  return (
    <div aria-label="file-digests" className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-2 items-center text-small">
      {HASH_TYPES.map((type) => {
        const record = info.hash[type];
        return (
          <div key={type} className="contents">
            <span className="opacity-60 whitespace-nowrap">{T(HASH_LABELS[type])}</span>
            {has_digest(record) ? (
              <CopyField value={record.data as string} label={`digest-${type}`} />
            ) : (
              <div>
                <Button
                  size="sm"
                  variant="flat"
                  aria-label={`calculate-${type}`}
                  isLoading={record.loading}
                  onPress={() => void request_digest(info, type, changed)}
                >
                  {T("Calculate")}
                </Button>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}

function FolderCounts({ info, T, changed }: { info: FileInfo; T: Translate; changed: () => void }) {
  const [counting, setCounting] = useState(false);
  useEffect(() => {
    load_count_view().catch(() => {});
  }, []);
  const count = async () => {
    if (counting) return;
    setCounting(true);
    try {
      const answer = await call_action("file.count_files", { input_paths: [info.path] });
      info.counts = answer?.content ?? null;
      changed();
    } catch (error) {
      failure_toast(failure_message(error));
    }
    setCounting(false);
  };
  return (
    <div aria-label="folder-counts" className="flex flex-col gap-2">
      <h2 className="font-bold">{T("File Counts")}</h2>
      {info.counts ? (
        <Suspense fallback={null}>
          <CountFilesView T={T} counts={info.counts} />
        </Suspense>
      ) : (
        <Button
          fullWidth
          size="sm"
          variant="flat"
          aria-label="count-files"
          isLoading={counting}
          isDisabled={counting}
          onPress={() => void count()}
        >
          {counting ? T("Counting...") : T("Count Files in Directory")}
        </Button>
      )}
    </div>
  );
}

export default function ViewerPage() {
  const stateProps = useStateProps();
  const { T, pathOfFileView, setPathOfFileView } = stateProps;
  const navigate = useNavigate();
  const [shown, setShown] = useState<FileInfo | null>(() => {
    const cached = pathOfFileView ? cached_file_info(pathOfFileView) : undefined;
    return showable(cached) ? (cached as FileInfo) : null;
  });
  // Digests and counts are written into the cached entry, which is the shown one.
  const [, changed] = useReducer((n: number) => n + 1, 0);
  // Choosing the same path again must still answer (a failed path repeats its toast).
  const [choice, nextChoice] = useReducer((n: number) => n + 1, 0);
  const viewed = useRef(pathOfFileView);
  viewed.current = pathOfFileView;

  const view = (path: string) => {
    setPathOfFileView(path);
    nextChoice();
  };

  // After every drawing, so a drop acts with this screen's latest helpers.
  useEffect(() =>
    bind_file_drop({
      pathname: () => window.location.pathname,
      view,
      append: (paths) => window.fileProcessor.pathMethods.append?.(paths),
      navigate: (to) => void navigate(to),
      notify_rest_added: (count) => toast(T("app.view.drop-rest-added", [count]), { id: "drop-rest-added" }),
      selected: () => window.fileProcessor.paths.selected,
      notify_added: (count, done) => notify_drop_added(count, done, T),
      // After the next frame has painted.
      later: (work) => requestAnimationFrame(() => setTimeout(work, 0)),
    }),
  );

  useEffect(() => {
    const error = window.app.languages.error;
    if (error) toast.error(error, { id: "languages-error" });
  }, []);

  useEffect(() => {
    const path = pathOfFileView;
    if (!path) return;
    let active = true;
    load_file_info(path)
      .then((info) => {
        // A later choice, or leaving the screen, makes this answer stale.
        if (!active || viewed.current !== path) return;
        if (showable(info)) setShown(info);
        else toast.error(T(info.basic.error || "No data returned"));
      })
      .catch((error) => {
        if (active) failure_toast(T(failure_message(error)), { lead: T("Failed to get file info") });
      });
    return () => {
      active = false;
    };
    // T reads the loaded pack at call time; a new translation must not reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pathOfFileView, choice]);

  const choose = async (directory: boolean) => {
    let answer;
    try {
      answer = await open_dialog({ multiple: false, directory });
    } catch (error) {
      console.error("open_dialog error:", error);
      return;
    }
    const [path] = dialog_paths(answer);
    if (path) view(path);
  };

  const close = () => {
    setPathOfFileView("");
    setShown(null);
  };

  const viewing = Boolean(pathOfFileView);
  const data = shown?.basic.data;
  const folder = is_dir(data);
  // Said under "More metadata" where a file shows what the back end read
  // itself; else at the end, once the Tools screen found no metadata program.
  const hint_in_file = Boolean(
    shown && data?.PathType === "FILE" && file_needs_metadata_tool(shown.metadata, window.app.tools),
  );
  const tools_hint = !hint_in_file && metadata_tool_missing(window.app.tools);
  const hint = (
    <MetadataToolHint T={T} toTools={() => void navigate("/tools")} className={hint_in_file ? "" : "px-1"} />
  );

  return (
    <MainLayout>
      <div aria-label="ViewerPage" className="flex flex-col w-full px-4 pb-4 gap-3">
        {viewing || shown ? (
          <div
            className={
              "sticky top-0 z-20 flex flex-row items-center gap-2 pt-3 pb-1" + (shown ? " backdrop-blur-md" : "")
            }
          >
            {shown && data ? (
              <Button
                aria-label="file-header"
                variant="flat"
                radius="lg"
                className="flex-grow justify-start h-auto min-h-12 py-2 select-text whitespace-normal text-left"
                startContent={
                  <span className="opacity-50 shrink-0">
                    {file_icon(folder, type_extension(shown.metadata.data), { size: 24 })}
                  </span>
                }
                onPress={() => void choose(false)}
              >
                <span className="font-bold break-all">{data.PathName}</span>
              </Button>
            ) : (
              <div className="flex-grow" />
            )}
            {viewing && (
              <Button isIconOnly variant="light" radius="full" aria-label="close-file-view" onPress={close}>
                <BsXLg size={18} />
              </Button>
            )}
          </div>
        ) : (
          <div className="pt-4">
            <FileLanding
              {...stateProps}
              openFileDialog={({ isDirectory }) => void choose(isDirectory)}
              showDirectoryButton={true}
            />
          </div>
        )}

        {shown && data && (
          <div aria-label="file-view" className="flex flex-col gap-4 px-1">
            <FactRows info={shown} T={T} />
            {!folder && <DigestRows info={shown} T={T} changed={changed} />}
            {data.PathType === "FILE" && (
              <div aria-label="file-metadata" className="flex flex-col gap-2">
                <h2 className="font-bold">{T("More metadata")}</h2>
                {hint_in_file && hint}
                <MetadataTree nodes={metadata_nodes(file_group(shown.metadata.data), T)} />
                <MetadataTree nodes={metadata_nodes(shown.metadata.data, T)} />
              </div>
            )}
            {folder && <FolderCounts key={shown.path} info={shown} T={T} changed={changed} />}
          </div>
        )}

        {tools_hint && hint}

        {shown && shown.metadata && !folder && carries_metadata(shown.metadata.data) && (
          <Button
            variant="flat"
            color="warning"
            aria-label="to-clear-metadata"
            className="self-start"
            onPress={() => {
              const added = window.fileProcessor.pathMethods.append?.([shown.path]);
              void navigate("/processor");
              // Once the selection is analysed, the clearing function opens when it fits.
              void Promise.resolve(added).then(() => {
                const parsed = window.fileProcessor.paths.parsed as
                  { file_functions?: { names?: unknown } } | undefined;
                const names = parsed?.file_functions?.names;
                if (!Array.isArray(names) || !names.includes(CLEAR_METADATA_FUNCTION)) return;
                select_file_function({ value: CLEAR_METADATA_FUNCTION, stateProps });
                stateProps.setShowModalZerth(true);
              });
            }}
          >
            {T("to Clear Metadata")}
          </Button>
        )}
      </div>
    </MainLayout>
  );
}
