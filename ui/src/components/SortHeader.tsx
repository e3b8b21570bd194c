import type { ReactNode } from "react";
import { SortArrow } from "./SortArrow";

export interface SortHeaderProps {
  label: ReactNode;
  active: boolean;
  direction: string;
  onClick: () => void;
  right?: boolean;
}

export function SortHeader({ label, active, direction, onClick, right = false }: SortHeaderProps) {
  return (
    <th className={right ? "num" : undefined} onClick={onClick}>
      <span className={right ? "sort-head right" : "sort-head"}>
        {label}
        {active ? <SortArrow direction={direction} /> : null}
      </span>
    </th>
  );
}
