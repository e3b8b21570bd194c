import { TrendingUp } from "lucide-react";
import type { ChipPoint } from "../backend/types";
import { stackTrend } from "./stackTrend";

export interface StackTrendIndicatorProps {
  history: readonly Pick<ChipPoint, "bb">[] | null | undefined;
}

export function StackTrendIndicator({ history }: StackTrendIndicatorProps) {
  const trend = stackTrend(history);
  return (
    <span className={`trend-indicator ${trend}`} role="img" aria-label={`Stack trend ${trend}`}>
      {trend === "flat" ? <span /> : <TrendingUp size={14} />}
    </span>
  );
}
