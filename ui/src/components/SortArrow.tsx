import { ChevronDown, ChevronUp } from "lucide-react";

export function SortArrow({ direction }: { direction: string }) {
  return direction === "asc" ? <ChevronUp size={12} /> : <ChevronDown size={12} />;
}
