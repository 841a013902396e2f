import { useState } from "react";
import { Input } from "@heroui/react";
import { localized_text } from "../../../core/display";
import {
  cleared_value,
  FunctionVariable,
  has_clear_button,
  INTEGER_TYPES,
  pattern_matches,
  read_typed,
  variable_description,
  width_classes,
} from "./variable_rules";

export interface FieldProps {
  variable: FunctionVariable;
  value: unknown;
  error: string;
  setValue: (value: unknown) => void;
  setError: (text: string) => void;
  T: (key: string, args?: unknown[], split?: boolean) => string;
}

const shown = (value: unknown) => (value === undefined || value === null ? "" : String(value));

export default function InputVariableField({ variable, value, error, setValue, setError, T }: FieldProps) {
  const type = variable.type ?? "text";
  const is_integer = INTEGER_TYPES.includes(type);
  const is_number = is_integer || type === "float";
  // A decimal being typed ("12.") must stay in the field while its number is stored.
  const [typed, setTyped] = useState<string | null>(null);
  const name = String(variable.name);
  const text = type === "float" && typed !== null && read_typed(type, typed) === value ? typed : shown(value);
  const help = type === "color" ? T(shown(value), [], false) || shown(value) : variable_description(value, variable);

  const on_change = (next: string) => {
    const read = read_typed(type, next);
    if (read === undefined) return;
    setTyped(next);
    setValue(read);
    let message = "";
    const pattern = variable.validation?.regex;
    if (typeof pattern === "string" && !pattern_matches(pattern, next)) message = T("Invalid input, please check the format.");
    setError(message);
  };

  return (
    <Input
      id={`arg-${name}`}
      size="sm"
      className={width_classes(variable)}
      type={type === "color" ? "color" : is_number ? "number" : "text"}
      label={localized_text(variable.label)}
      placeholder={localized_text(variable.placeholder) || undefined}
      isRequired={variable.required === true}
      description={help}
      endContent={variable.unit ? <span className="text-small text-default-400">{localized_text(variable.unit)}</span> : undefined}
      min={variable.min}
      max={variable.max}
      step={variable.step ?? (is_integer ? 1 : type === "float" ? 0.1 : undefined)}
      value={text}
      onValueChange={on_change}
      isClearable={has_clear_button(variable)}
      onClear={() => {
        setTyped(null);
        setValue(cleared_value(type));
      }}
      errorMessage={error}
      isInvalid={error !== ""}
    />
  );
}
