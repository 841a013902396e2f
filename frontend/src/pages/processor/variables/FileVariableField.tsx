import { useState } from "react";
import { Button, Input } from "@heroui/react";
import { BsFileEarmark } from "react-icons/bs";
import { localized_text } from "../../../core/display";
import { dialog_paths, open_dialog } from "../../../components/file/dialogs";
import type { FunctionVariable } from "./variable_rules";

interface Props {
  variable: FunctionVariable;
  args: Record<string, unknown>;
}

export default function FileVariableField({ variable, args }: Props) {
  const name = String(variable.name);
  const [path, setPath] = useState(() => (args[name] === undefined || args[name] === null ? "" : String(args[name])));
  const filters = (Array.isArray(variable.filters) ? variable.filters : []).map((filter) => ({
    ...filter,
    name: localized_text(filter?.name),
  }));
  const choose = async () => {
    try {
      const answer = await open_dialog({ directory: false, multiple: false, filters });
      const [chosen] = dialog_paths(answer);
      if (chosen === undefined) return;
      args[name] = chosen;
      setPath(chosen);
    } catch (error) {
      console.error("open_dialog error:", error);
    }
  };
  return (
    <div className="flex flex-row items-center gap-2 w-full">
      <Input
        id={`arg-${name}`}
        size="md"
        label={localized_text(variable.label)}
        isRequired={variable.required === true}
        value={path}
        onValueChange={() => {}}
      />
      <Button isIconOnly radius="full" aria-label="Choose file" onPress={() => void choose()}>
        <BsFileEarmark />
      </Button>
    </div>
  );
}
