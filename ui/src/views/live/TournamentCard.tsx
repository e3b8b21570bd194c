import { ChartColumn, Clock, DollarSign, Users } from "lucide-react";
import { useEffect, useState, type KeyboardEvent } from "react";
import type { TournamentRow } from "../../backend/types";
import { StackTrendIndicator } from "../../components/StackTrendIndicator";
import {
  entryLabel,
  formatAge,
  formatDateTime,
  formatMoney,
  formatNumber,
  formatSignedMoney,
  tournamentTypeLabel,
} from "../../format";
import { TournamentDetailModal } from "./TournamentDetailModal";

export interface TournamentCardProps {
  tournament: TournamentRow;
  compact?: boolean;
}

export function TournamentCard({ tournament, compact = false }: TournamentCardProps) {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (!open) return undefined;
    document.body.classList.add("modal-open");
    return () => document.body.classList.remove("modal-open");
  }, [open]);

  const finished = tournament.status === "Finished";
  const currency = tournament.currency;
  const prize = tournament.prizeAmount ?? 0;
  const bounties = tournament.bountiesWon ?? 0;
  const returned = prize + bounties;
  const field = tournament.totalPlayers ?? 0;
  const hands = tournament.handsCount ?? 0;
  const label = entryLabel(tournament);
  const classes = ["tournament-card", "reference-tournament-card", "retro-card", finished ? "finished" : "live"];
  if (compact) classes.push("compact");

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      setOpen(true);
    }
  };

  return (
    <>
      <article className={classes.join(" ")} role="button" tabIndex={0} onClick={() => setOpen(true)} onKeyDown={onKeyDown}>
        {finished ? (
          <div className={tournament.finishPosition === 1 ? "finish-box winner" : "finish-box"}>
            <span>{tournament.finishPosition == null ? "-" : formatNumber(tournament.finishPosition)}</span>
            {field > 0 ? (
              <>
                <span />
                <small>{formatNumber(field)}</small>
              </>
            ) : null}
          </div>
        ) : (
          <div aria-hidden="true" />
        )}
        <div className="tournament-main reference-tournament-main">
          <div className="tournament-name truncate" title={label}>
            {label}
          </div>
          <div className="tournament-meta reference-tournament-meta">
            {!finished ? (
              <>
                <span className="live-stack-readout">{formatNumber(Math.max(tournament.stackBb ?? 0, 0), 0)} BB</span>
                <StackTrendIndicator history={tournament.chipHistory} />
              </>
            ) : null}
            {!finished && bounties > 0 ? <span aria-hidden="true">•</span> : null}
            {bounties > 0 ? <span className="text-bounty">+{formatMoney(bounties, currency)} KO</span> : null}
            {finished ? <span>{tournamentTypeLabel(tournament)}</span> : null}
            {finished && tournament.buyIn > 0 ? <span>{formatMoney(tournament.buyIn, currency)} BI</span> : null}
          </div>
        </div>
        <div className="tournament-result reference-tournament-result">
          <div className={tournament.profit >= 0 ? "tournament-profit text-profit" : "tournament-profit text-loss"}>
            {formatSignedMoney(tournament.profit, currency)}
          </div>
          {finished && returned > 0 ? <div className="tournament-return">{formatMoney(returned, currency)}</div> : null}
        </div>
        {!finished && (field > 0 || hands > 0 || tournament.lastPlayedAt) ? (
          <div className="reference-live-status-row">
            {field > 0 ? (
              <span title="Field size">
                <Users size={12} /> Field <strong>{formatNumber(field)}</strong>
              </span>
            ) : null}
            {hands > 0 ? (
              <span title="Imported hands">
                <ChartColumn size={12} /> Hands <strong>{formatNumber(hands)}</strong>
              </span>
            ) : null}
            {tournament.stackChips > 0 ? (
              <span title="Current stack">
                <DollarSign size={12} /> Chips <strong>{formatNumber(tournament.stackChips)}</strong>
              </span>
            ) : null}
            {tournament.lastPlayedAt ? (
              <span className="reference-stale-readout" title={`Updated ${formatDateTime(tournament.lastPlayedAt)}`}>
                <Clock size={10} /> {formatAge(tournament.lastPlayedAt)}
              </span>
            ) : null}
          </div>
        ) : null}
      </article>
      {open ? <TournamentDetailModal tournament={tournament} onClose={() => setOpen(false)} /> : null}
    </>
  );
}
