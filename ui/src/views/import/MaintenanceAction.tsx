import type { ReactNode } from "react";

interface Props {
  label: string;
  description: string;
  onClick: () => void;
  disabled: boolean;
  icon?: ReactNode;
}

export function MaintenanceAction({ label, description, onClick, disabled, icon }: Props) {
  return (
    <div className="maintenance-action">
      <button type="button" className="btn-zine" onClick={onClick} disabled={disabled}>
        {icon}
        {label}
      </button>
      <span>{description}</span>
    </div>
  );
}
