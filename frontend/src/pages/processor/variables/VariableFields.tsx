import { useEffect, useState } from "react";
import toast from "react-hot-toast";
import type { StateProps } from "../../../state/StateContext";
import FileVariableField from "./FileVariableField";
import InputVariableField from "./InputVariableField";
import SaveToField from "./SaveToField";
import SelectVariableField from "./SelectVariableField";
import SwitchVariableField from "./SwitchVariableField";
import { FunctionVariable, INPUT_TYPES, is_variable_shown, KNOWN_TYPES, seed_args } from "./variable_rules";

interface Props {
  stateProps: StateProps;
  // The dialog keeps the error texts when it checks the fields on run; told
  // of every change so it can weigh the values again.
  errors?: Record<string, string>;
  setError?: (name: string, text: string) => void;
  onChange?: () => void;
}

export default function VariableFields({
  stateProps,
  errors: given_errors,
  setError: given_set_error,
  onChange,
}: Props) {
  const { T, supportedFileFunctions, selectedFileFunctionName } = stateProps;
  const definition = supportedFileFunctions?.items?.[selectedFileFunctionName];
  const variables = definition?.variables;
  const args = window.fileTaskManager.prepared.args;
  const [values, setValues] = useState<Record<string, unknown>>({});
  const [own_errors, setOwnErrors] = useState<Record<string, string>>({});
  const errors = given_errors ?? own_errors;
  const set_error =
    given_set_error ?? ((name: string, text: string) => setOwnErrors((previous) => ({ ...previous, [name]: text })));

  // Reported once per chosen definition rather than at every redraw.
  useEffect(() => {
    if (variables === undefined || variables === null) return;
    if (!Array.isArray(variables)) {
      console.error("Zerth variables is not an array");
      toast.error(T("Invalid file_function/function variables format, must be an array."));
      return;
    }
    for (const variable of variables as FunctionVariable[]) {
      const type = variable?.type;
      if (typeof type === "string" && KNOWN_TYPES.includes(type)) continue;
      console.error("Unknown function variable type: " + type);
      toast.error(T("Unknown function variable type: ") + String(type));
    }
  }, [definition]);

  if (variables === undefined || variables === null || !Array.isArray(variables)) return null;
  seed_args(variables as FunctionVariable[], args);

  const fields = (variables as FunctionVariable[]).map((variable, index) => {
    if (variable === null || typeof variable !== "object") return null;
    let shown = false;
    try {
      shown = is_variable_shown(variable, args);
    } catch (error) {
      console.error(error);
      return null;
    }
    if (!shown) return null;
    const name = String(variable.name);
    const type = String(variable.type);
    const value = Object.hasOwn(values, name) ? values[name] : args[name];
    const props = {
      variable,
      value,
      error: errors[name] ?? "",
      setValue: (next: unknown) => {
        window.fileTaskManager.prepared.args[name] = next;
        setValues((previous) => ({ ...previous, [name]: next }));
        onChange?.();
      },
      setError: (text: string) => set_error(name, text),
      T,
    };
    const key = `${index}:${name}`;
    if (INPUT_TYPES.includes(type)) return <InputVariableField key={key} {...props} />;
    if (type === "select") return <SelectVariableField key={key} {...props} />;
    if (type === "switch") return <SwitchVariableField key={key} {...props} />;
    if (type === "file") return <FileVariableField key={key} variable={variable} args={args} />;
    if (type === "@save_to") return <SaveToField key={key} variable={variable} T={T} />;
    return null;
  });

  return <div className="flex flex-row flex-wrap justify-between gap-4 w-full">{fields}</div>;
}
