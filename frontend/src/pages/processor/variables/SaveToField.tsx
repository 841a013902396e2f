import { useEffect, useRef, useState } from "react";
import { Button, Input } from "@heroui/react";
import { BsFolder2Open } from "react-icons/bs";
import { call_action } from "../../../core/backend";
import { make_unused_file_path } from "../../../core/commands";
import { dialog_paths, open_dialog, save_dialog } from "../../../components/file/dialogs";
import { FunctionVariable, save_to_mode } from "./variable_rules";

interface Props {
  variable: FunctionVariable;
  T: (key: string, args?: unknown[], split?: boolean) => string;
}

const text_of = (value: unknown) => (typeof value === "string" ? value : "");

export default function SaveToField({ variable, T }: Props) {
  const prepared = window.fileTaskManager.prepared;
  const parsed = window.fileProcessor.paths.parsed as { is_multiple_files?: unknown };
  const mode = save_to_mode(variable, Array.isArray(parsed) ? false : parsed?.is_multiple_files);
  const key = mode === "dir" ? "output_dir" : "output_file";
  const [shown, setShown] = useState<string | undefined>(() => {
    const current = prepared.save_to[key];
    return typeof current === "string" ? current : undefined;
  });
  const seen_format = useRef<unknown>(Symbol("never drawn"));

  const store = (path: string) => {
    window.fileTaskManager.prepared.save_to[key] = path;
    setShown(path);
  };

  if (!prepared.args["to_format"]) prepared.args["to_format"] = variable.to_format;

  // The default place, when first drawn and whenever the target format changed.
  useEffect(() => {
    const format = window.fileTaskManager.prepared.args["to_format"];
    if (format === seen_format.current) return;
    seen_format.current = format;
    const first = window.fileProcessor.paths.selected[0];
    if (first === undefined) return;
    if (mode === "file") {
      const ext = text_of(format) || variable.to_format;
      make_unused_file_path({ path: first, ext, callback: (path) => store(path) });
      return;
    }
    call_action("path.read", { path: first })
      .then((answer) => store(answer?.content?.is_file ? answer.content.parent_dir : first))
      .catch((error) => console.error("path.read error:", error));
  });

  const choose = async () => {
    const title = T("app.option.select_save_to_path");
    const current = text_of(window.fileTaskManager.prepared.save_to[key]);
    try {
      const answer =
        mode === "dir"
          ? await open_dialog({ title, defaultPath: current, directory: true })
          : await save_dialog({ title, defaultPath: current });
      const [chosen] = dialog_paths(answer);
      if (chosen !== undefined) store(chosen);
    } catch (error) {
      console.error("dialog error:", error);
    }
  };

  const fallback = variable.default === undefined || variable.default === null ? "" : String(variable.default);
  return (
    <div className="flex flex-row items-center gap-2 w-full mt-2">
      <Input
        id="input-save-to-path"
        size="md"
        className="mt-2"
        label={T("app.option.save_to")}
        isRequired={variable.required === true}
        isClearable
        value={shown ?? fallback}
        onValueChange={(text) => {
          if (text !== "") store(text);
        }}
        onClear={() => store("")}
      />
      <Button isIconOnly radius="full" aria-label="Choose where to save" onPress={() => void choose()}>
        <BsFolder2Open />
      </Button>
    </div>
  );
}
