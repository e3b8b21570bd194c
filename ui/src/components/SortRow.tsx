import { SortArrow } from "./SortArrow";

export interface SortOption<K extends string = string> {
  key: K;
  label: string;
}

export interface SortRowProps<K extends string = string> {
  activeKey: K;
  direction: string;
  options: ReadonlyArray<SortOption<K>>;
  onSelect: (key: K) => void;
}

export function SortRow<K extends string>({ activeKey, direction, options, onSelect }: SortRowProps<K>) {
  return (
    <div className="sort-row">
      {options.map((option) => {
        const active = option.key === activeKey;
        return (
          <button
            key={option.key}
            type="button"
            className={active ? "active" : undefined}
            onClick={() => onSelect(option.key)}
          >
            [{option.label.toUpperCase()}]{active ? <SortArrow direction={direction} /> : null}
          </button>
        );
      })}
    </div>
  );
}
