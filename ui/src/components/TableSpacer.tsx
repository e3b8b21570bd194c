export interface TableSpacerProps {
  columns: number;
  height: number;
}

/** A blank table row of a given height, standing for rows not rendered. */
export function TableSpacer({ columns, height }: TableSpacerProps) {
  return (
    <tr aria-hidden="true" className="table-spacer">
      <td colSpan={columns} style={{ height, padding: 0, border: 0 }} />
    </tr>
  );
}
