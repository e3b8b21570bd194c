import { memo } from "react";
import type { TournamentRow } from "../backend/types";
import { formatDateTime, formatOrdinal } from "../format";
import { formatResultAmount, resultTimeText, type ResultValueMode } from "./resultsTableModel";

export interface ResultsTableRowProps {
  row: TournamentRow;
  valueMode: ResultValueMode;
  highlighted: boolean;
}

// Memoised: a search or sort change re-renders only the rows whose inputs changed.
export const ResultsTableRow = memo(function ResultsTableRow({ row, valueMode, highlighted }: ResultsTableRowProps) {
  return (
    <tr data-row="" className={highlighted ? "table-row-highlight" : undefined}>
      <td>{formatDateTime(resultTimeText(row))}</td>
      <td>
        <div className="table-title" title={row.name}>
          {row.name}
        </div>
        <div className="table-sub">#{row.tournamentId}</div>
      </td>
      <td>{row.status === "Finished" ? formatOrdinal(row.finishPosition) : <span className="status-pill good">Live</span>}</td>
      <td className="num">{formatResultAmount(row.buyIn, row, valueMode, false)}</td>
      <td className="num text-bounty">{row.bountiesWon > 0 ? formatResultAmount(row.bountiesWon, row, valueMode, false) : "-"}</td>
      <td className="num text-profit">{row.prizeAmount > 0 ? formatResultAmount(row.prizeAmount, row, valueMode, false) : "-"}</td>
      <td className={row.profit >= 0 ? "num text-profit" : "num text-loss"}>{formatResultAmount(row.profit, row, valueMode, true)}</td>
    </tr>
  );
});
