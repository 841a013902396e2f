import { Switch } from "@heroui/react";
import { localized_text } from "../../../core/display";
import type { FieldProps } from "./InputVariableField";
import { width_classes } from "./variable_rules";

export default function SwitchVariableField({ variable, value, setValue }: FieldProps) {
  const on = Boolean(value);
  // One text for both states when the variable gives a label: a text that
  // changes with the state reads as the state's name, not as what "on" does.
  const label = localized_text(variable.label) || localized_text((on ? variable.true : variable.false)?.label);
  return (
    <div className={width_classes(variable, false)}>
      <Switch size="md" isSelected={on} onValueChange={(next) => setValue(next)}>
        {label}
      </Switch>
    </div>
  );
}
