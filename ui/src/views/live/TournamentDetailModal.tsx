import { X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { backendClient } from "../../backend/client";
import type { ChipPoint, TournamentRow } from "../../backend/types";
import { TournamentChipGraph } from "../../charts";
import { EmptyState, KpiTile } from "../../components";
import { useModalKeys } from "../../components/modalKeys";
import {
  entryLabel,
  formatClockTime,
  formatMoney,
  formatNumber,
  formatOrdinal,
  formatSignedMoney,
  tournamentTypeLabel,
} from "../../format";

export interface TournamentDetailModalProps {
  tournament: TournamentRow;
  onClose: () => void;
}

export function TournamentDetailModal({ tournament, onClose }: TournamentDetailModalProps) {
  const [chipPoints, setChipPoints] = useState<readonly ChipPoint[]>(tournament.chipHistory ?? []);
  const dialogRef = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    let wanted = true;
    backendClient.getChipHistory(tournament.tournamentId, 1000).then(
      (points) => {
        if (wanted && Array.isArray(points)) setChipPoints(points);
      },
      () => {
        // Keep the snapshot's points.
      },
    );
    return () => {
      wanted = false;
    };
  }, [tournament.tournamentId]);

  // Escape anywhere closes it; no key reaches the view behind it.
  const onKeyDown = useModalKeys(dialogRef, { onEscape: onClose, initialFocus: closeButton });

  const finished = tournament.status === "Finished";
  const currency = tournament.currency;
  const prize = tournament.prizeAmount ?? 0;
  const bounties = tournament.bountiesWon ?? 0;
  const resultText = formatSignedMoney(tournament.profit, currency);
  const prizeText = formatMoney(prize, currency);
  const bountiesText = formatMoney(bounties, currency);
  const returned = prize + bounties;
  const field = tournament.totalPlayers ?? 0;
  const label = entryLabel(tournament);

  return createPortal(
    <>
      <div className="modal-backdrop tournament-detail-backdrop" onClick={onClose} />
      <div
        ref={dialogRef}
        className="modal-container tournament-detail-container"
        role="dialog"
        aria-modal="true"
        aria-label={`${label} details`}
        onKeyDown={onKeyDown}
      >
        {/* A click on its text keeps the focus in the dialog. */}
        <div className="retro-modal-window tournament-detail-window" tabIndex={-1} onClick={(event) => event.stopPropagation()}>
          <div className="retro-modal-header tournament-detail-header">
            <div className="tournament-detail-title-block">
              <div className="tournament-detail-title truncate">{label}</div>
              <div className="tournament-detail-subtitle">
                <span>{tournamentTypeLabel(tournament)}</span>
                <span>{formatMoney(tournament.buyIn, currency)} buy-in</span>
                {tournament.handsCount > 0 ? <span>{formatNumber(tournament.handsCount)} hands</span> : null}
              </div>
            </div>
            <button ref={closeButton} type="button" className="btn-zine compact tournament-detail-close" onClick={onClose}>
              CLOSE <X size={14} />
            </button>
          </div>
          <div className="retro-modal-body tournament-detail-body">
            {finished ? (
              <div className="tournament-finish-context">
                Finished <strong>{formatOrdinal(tournament.finishPosition)}</strong>
                {field > 0 ? ` out of ${formatNumber(field)}` : null}
              </div>
            ) : null}
            <div className={`retro-kpi-grid tournament-detail-kpis ${finished ? "three" : "two"}`}>
              <KpiTile
                label={finished ? "Result" : "So Far"}
                value={resultText}
                tone={tournament.profit >= 0 ? "profit" : "loss"}
              />
              {finished ? <KpiTile label="Prize" value={prizeText} /> : null}
              <KpiTile label="Bounties" value={bountiesText} tone="bounty" />
            </div>
            {!finished ? (
              <div className="tournament-live-context">
                {tournament.stackChips > 0 ? (
                  <span>
                    Stack <strong>{formatNumber(tournament.stackChips)}</strong>
                  </span>
                ) : null}
                {tournament.stackBb > 0 ? (
                  <span>
                    BB <strong>{formatNumber(tournament.stackBb, 1)}</strong>
                  </span>
                ) : null}
                {field > 0 ? (
                  <span>
                    Field <strong>{formatNumber(field)}</strong>
                  </span>
                ) : null}
              </div>
            ) : null}
            <div className="tournament-chip-section">
              <div className="retro-kpi-label">Chip Stack History</div>
              <div className="tournament-chip-graph-frame">
                {chipPoints.length >= 2 ? (
                  <TournamentChipGraph tournament={tournament} chipHistory={chipPoints} />
                ) : (
                  <EmptyState>No chip history data recorded.</EmptyState>
                )}
              </div>
            </div>
            <div className="tournament-modal-footer">
              <span>Started {formatClockTime(tournament.startTime)}</span>
              {finished && tournament.endTime ? <span> • Ended {formatClockTime(tournament.endTime)}</span> : null}
              {!finished && tournament.lastPlayedAt ? <span> • Updated {formatClockTime(tournament.lastPlayedAt)}</span> : null}
              {returned > 0 ? <span> • Returned {formatMoney(returned, currency)}</span> : null}
            </div>
          </div>
        </div>
      </div>
    </>,
    document.body,
  );
}
