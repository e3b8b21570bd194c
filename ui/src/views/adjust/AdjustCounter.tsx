import { formatNumber } from "../../format";

interface Props {
  label: string;
  value: number;
  tone?: "bounty" | "profit";
  active: boolean;
  onClick: () => void;
}

export function AdjustCounter({ label, value, tone, active, onClick }: Props) {
  const classes = ["hero-count"];
  if (active) classes.push("active");
  if (tone != null) classes.push(`tone-${tone}`);
  return (
    <button type="button" className={classes.join(" ")} onClick={onClick}>
      <span className="hero-count-label">{label}</span>
      <span className="hero-count-value">{formatNumber(value)}</span>
    </button>
  );
}
