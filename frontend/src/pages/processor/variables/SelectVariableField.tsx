import { Autocomplete, AutocompleteItem } from "@heroui/react";
import { localized_text } from "../../../core/display";
import type { FieldProps } from "./InputVariableField";
import { variable_description, width_classes } from "./variable_rules";

export default function SelectVariableField({ variable, value, setValue }: FieldProps) {
  const options = Array.isArray(variable.options) ? variable.options : [];
  const items = options.map((option) => ({ key: String(option?.value), label: localized_text(option?.label) }));
  const name = String(variable.name);
  return (
    <Autocomplete
      id={`arg-${name}`}
      name={name}
      size="sm"
      className={width_classes(variable)}
      label={localized_text(variable.label)}
      isRequired={variable.required === true}
      description={variable_description(value, variable)}
      menuTrigger="focus"
      defaultItems={items}
      // Only a text value can name an entry; a numeric default matches none.
      selectedKey={typeof value === "string" ? value : null}
      onSelectionChange={(key) => {
        if (key === null || key === undefined) return;
        setValue(String(key));
      }}
    >
      {(item) => (
        <AutocompleteItem key={item.key} textValue={item.label}>
          {item.label}
        </AutocompleteItem>
      )}
    </Autocomplete>
  );
}
