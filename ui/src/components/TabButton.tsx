import type { ReactNode } from "react";

export interface TabButtonProps {
  active: boolean;
  onClick: () => void;
  label: ReactNode;
  icon?: ReactNode;
}

export function TabButton({ active, onClick, label, icon }: TabButtonProps) {
  return (
    <button type="button" className={active ? "btn-zine active" : "btn-zine"} onClick={onClick}>
      {icon}
      <span>{label}</span>
    </button>
  );
}
