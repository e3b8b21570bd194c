export interface SectionBadgeProps {
  label: string;
  live?: boolean;
}

export function SectionBadge({ label, live = false }: SectionBadgeProps) {
  return (
    <div>
      <span className={live ? "badge badge-live" : "badge"}>{label}</span>
    </div>
  );
}
