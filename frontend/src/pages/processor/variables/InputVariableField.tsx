import { useEffect, useRef, useState } from "react";
import { Input } from "@heroui/react";
import { localized_text } from "../../../core/display";
import { regex_error } from "./form_checks";
import {
  cleared_value,
  FunctionVariable,
  has_clear_button,
  INTEGER_TYPES,
  number_problem,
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

// A pattern is compiled by the engine that will run it once typing pauses;
// the answer marks the field unless the text changed meanwhile.
function useRegexCheck(
  variable: FunctionVariable,
  value: unknown,
  setError: (text: string) => void,
  T: FieldProps["T"],
) {
  const engine = variable.regex_engine;
  // The latest setter and texts, without asking again at every redraw.
  const report = useRef((message: string) => setError(T("app.zerths.check.regex", [message])));
  report.current = (message: string) => setError(T("app.zerths.check.regex", [message]));
  useEffect(() => {
    if (typeof engine !== "string" || typeof value !== "string" || value === "") return;
    let current = true;
    const timer = setTimeout(() => {
      void regex_error(engine, value).then((message) => {
        if (current && message !== null) report.current(message);
      });
    }, 200);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [engine, value]);
}

export default function InputVariableField({ variable, value, error, setValue, setError, T }: FieldProps) {
  const type = variable.type ?? "text";
  const is_integer = INTEGER_TYPES.includes(type);
  // A decimal being typed ("12.") must stay in the field while its number is stored.
  const [typed, setTyped] = useState<string | null>(null);
  const name = String(variable.name);
  const text = type === "float" && typed !== null && read_typed(type, typed) === value ? typed : shown(value);
  const help = type === "color" ? T(shown(value), [], false) || shown(value) : variable_description(value, variable);

  useRegexCheck(variable, value, setError, T);

  // The field shows what was typed, an emptied one included, so a number is
  // never typed onto a value the field put back; text that reads as no number
  // is kept as typed for the checks to refuse.
  const on_change = (next: string) => {
    const read = next === "" ? "" : (read_typed(type, next) ?? next);
    setTyped(next);
    setValue(read);
    let message = "";
    const pattern = variable.validation?.regex;
    if (typeof pattern === "string" && !pattern_matches(pattern, next))
      message = T("Invalid input, please check the format.");
    const number = number_problem(variable, read);
    if (number) message = T(number.key, number.args);
    setError(message);
  };

  return (
    <Input
      id={`arg-${name}`}
      size="sm"
      className={width_classes(variable)}
      // Numbers are typed as text with a number keyboard: a number entry
      // reports a half-typed "-" as empty, and putting that back wiped what
      // was typed, so "-5" could become "5".
      type={type === "color" ? "color" : "text"}
      inputMode={is_integer ? "numeric" : type === "float" ? "decimal" : undefined}
      label={localized_text(variable.label)}
      placeholder={localized_text(variable.placeholder) || undefined}
      isRequired={variable.required === true}
      description={help}
      endContent={
        variable.unit ? <span className="text-small text-default-400">{localized_text(variable.unit)}</span> : undefined
      }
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
