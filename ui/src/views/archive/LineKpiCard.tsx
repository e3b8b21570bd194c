export type LineKpi = [label: string, value: string, tone?: "profit" | "loss" | "bounty"];

export interface LineKpiCardProps {
  lines: readonly LineKpi[];
}

export function LineKpiCard({ lines }: LineKpiCardProps) {
  return (
    <div className="line-kpi-card">
      {lines.map(([label, value, tone]) => (
        <div key={label} className="line-kpi-row">
          <span>{label}</span>
          <strong className={tone ? `text-${tone}` : undefined}>{value}</strong>
        </div>
      ))}
    </div>
  );
}
