import type { ReactNode } from "react";
import type { AdjustmentWarning } from "./adjustment";

interface Props {
  label: string;
  wide?: boolean;
  warning?: AdjustmentWarning;
  /** The field to fix of the entry shown. */
  issue?: boolean;
  children: ReactNode;
}

export function AdjustField({ label, wide = false, warning, issue = false, children }: Props) {
  const classes = ["adjustment-field"];
  if (wide) classes.push("wide");
  if (warning != null) classes.push(`has-${warning.level}`);
  if (issue) classes.push("issue-target");
  return (
    <label className={classes.join(" ")}>
      <span>{label}</span>
      {children}
      {warning != null ? <span className={`adjustment-field-warn ${warning.level}`}>{warning.message}</span> : null}
    </label>
  );
}
