import type { ReactNode } from "react";

export interface KpiTileProps {
  label: ReactNode;
  value: ReactNode;
  tone?: string;
}

export function KpiTile({ label, value, tone }: KpiTileProps) {
  return (
    <div className="retro-kpi-box">
      <div className="retro-kpi-label">{label}</div>
      <div className={tone ? `retro-kpi-value text-${tone}` : "retro-kpi-value"}>{value}</div>
    </div>
  );
}
