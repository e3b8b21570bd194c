export interface MiniStatProps {
  label: string;
  value: string;
  tone?: "profit" | "loss" | "bounty";
}

export function MiniStat({ label, value, tone }: MiniStatProps) {
  return (
    <div>
      <div className="text-muted mini-label">{label}</div>
      <div className={tone ? `font-mono mini-value text-${tone}` : "font-mono mini-value"}>{value}</div>
    </div>
  );
}
