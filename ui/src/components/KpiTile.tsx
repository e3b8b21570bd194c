import type { CSSProperties, ReactNode } from "react";

export interface KpiTileProps {
  label: ReactNode;
  value: ReactNode;
  tone?: string;
}

// The style sheet shrinks a figure that has more characters than its box fits.
export function kpiFitStyle(value: ReactNode): CSSProperties | undefined {
  if (typeof value !== "string" && typeof value !== "number") return undefined;
  return { "--kpi-chars": String(value).length } as CSSProperties;
}

export function KpiTile({ label, value, tone }: KpiTileProps) {
  return (
    <div className="retro-kpi-box">
      <div className="retro-kpi-label">{label}</div>
      <div className={tone ? `retro-kpi-value text-${tone}` : "retro-kpi-value"} style={kpiFitStyle(value)}>
        {value}
      </div>
    </div>
  );
}
