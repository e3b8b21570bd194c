import type { ReactNode } from "react";

export interface CardHeaderProps {
  title: ReactNode;
  dot?: string;
  action?: ReactNode;
}

export function CardHeader({ title, dot, action }: CardHeaderProps) {
  return (
    <div className="retro-card-header">
      <span>{title}</span>
      {action ?? (dot ? <span className={`browser-dot ${dot}`} /> : null)}
    </div>
  );
}
