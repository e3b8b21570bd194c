// A deterministic generator of realistic dashboard snapshots: a player's
// tournament entries over about two years, with re-entries, bounties,
// deep runs and busts, live entries of today, per-day sessions and the
// newest import events, in the JSON form the back end writes.

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const names = [
  ["Sunday Million", 109, "Freezeout"], ["Bounty Builder", 55, "PKO"], ["Hot", 22, "Turbo"],
  ["Daily Supersonic", 55, "Hyper"], ["Big", 11, "Freezeout"], ["Mini Sunday Million", 11, "Freezeout"],
  ["Sunday Warm-Up", 215, "PKO"], ["Daily Hot", 162, "Turbo"], ["Zoom", 5.5, "Freezeout"],
  ["High Roller Club", 530, "PKO"], ["Thursday Thrill", 215, "Freezeout"], ["Bounty Hunters", 1050, "PKO"],
];
const currencies = ["USD", "USD", "USD", "USD", "EUR", "GBP", "CAD"];
const rates = { USD: 1, EUR: 1.08, GBP: 1.27, CAD: 0.74 };


const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, "+00:00");
const round2 = (n) => Math.round(n * 100) / 100;

export function generateSnapshot({ entries = 10_000, seed = 7, now = Date.UTC(2026, 5, 21, 20, 30) } = {}) {
  const rnd = random(seed);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const span = 730 * 86_400_000;
  const rows = [];
  for (let i = 0; i < entries; i += 1) {
    const [base, buyIn, type] = pick(names);
    const live = i < 6;
    const start = live ? now - Math.floor(rnd() * 4 * 3_600_000) : now - 6 * 3_600_000 - Math.floor(rnd() * span);
    const durationMs = (20 + Math.floor(rnd() * 400)) * 60_000;
    const end = live ? null : start + durationMs;
    const currency = pick(currencies);
    const totalPlayers = 50 + Math.floor(rnd() * 12_000);
    const position = live ? null : 1 + Math.floor(rnd() ** 2.2 * totalPlayers);
    const cashed = !live && position !== null && position <= totalPlayers * 0.15;
    const prize = cashed ? round2(buyIn * (1.4 + (totalPlayers / position) ** 0.7)) : 0;
    const pko = type === "PKO";
    const bounties = pko && rnd() < 0.45 ? round2(buyIn * 0.25 * (1 + Math.floor(rnd() * 6))) : 0;
    const entryNumber = rnd() < 0.08 ? 2 + Math.floor(rnd() * 2) : 1;
    const profit = round2(prize + bounties - buyIn);
    const rate = rates[currency];
    const last = end ?? start + Math.floor(rnd() * 3_600_000);
    const stackBb = live ? round2(5 + rnd() * 120) : 0;
    rows.push({
      tournamentId: String(3_900_000_000 + i * 17),
      entryNumber,
      name: `${base} $${buyIn}`,
      gameType: "Hold'em No Limit",
      tournamentType: type,
      status: live ? "Live" : "Finished",
      buyIn,
      fee: round2(buyIn * 0.09),
      bountyBuyIn: pko ? round2(buyIn * 0.45) : 0,
      currency,
      totalPlayers,
      finishPosition: position,
      prizeAmount: prize,
      bountiesWon: bounties,
      bountyCount: bounties > 0 ? 1 + Math.floor(rnd() * 5) : 0,
      reEntries: entryNumber - 1,
      profit,
      startTime: iso(start),
      endTime: end === null ? null : iso(end),
      lastPlayedAt: iso(last),
      stackChips: Math.round(stackBb * 400),
      stackBb,
      handsCount: 20 + Math.floor(rnd() * 500),
      sourcePath: `/home/player/PokerStars/TournSummary/TS${new Date(start).toISOString().slice(0, 10).replaceAll("-", "")} T${3_900_000_000 + i * 17}.txt`,
      accountingDate: new Date(start - 3 * 3_600_000).toISOString().slice(0, 10),
      adjusted: rnd() < 0.02,
      baseBuyIn: round2(buyIn * rate),
      basePrizeAmount: round2(prize * rate),
      baseBountiesWon: round2(bounties * rate),
      baseProfit: round2(profit * rate),
      chipHistory: [],
    });
  }
  rows.sort((a, b) => (a.startTime < b.startTime ? 1 : -1));

  const days = new Map();
  for (const row of rows) {
    const day = days.get(row.accountingDate) ?? { date: row.accountingDate, tournaments: 0, buyIns: 0, cashes: 0, bounties: 0, profit: 0 };
    day.tournaments += 1;
    day.buyIns = round2(day.buyIns + row.baseBuyIn);
    day.cashes = round2(day.cashes + row.basePrizeAmount);
    day.bounties = round2(day.bounties + row.baseBountiesWon);
    day.profit = round2(day.profit + row.baseProfit);
    days.set(row.accountingDate, day);
  }
  const sessions = [...days.values()].sort((a, b) => (a.date < b.date ? 1 : -1));
  const recentLimit = now - 3 * 86_400_000;
  const live = rows.filter((row) => row.status === "Live");
  const recent = rows
    .filter((row) => row.status === "Finished" && Date.parse(row.lastPlayedAt) >= recentLimit)
    .slice(0, 250);
  const importEvents = Array.from({ length: 100 }, (_, i) => {
    const at = now - i * 95_000;
    const day = new Date(at).toISOString().slice(0, 10).replaceAll("-", "");
    const summary = i % 3 === 0;
    return {
      id: 5000 - i,
      at: iso(at),
      kind: summary ? "tournament_summary" : "hand_history",
      path: summary
        ? `/home/player/PokerStars/TournSummary/TS${day} T${3_900_000_000 + i}.txt`
        : `/home/player/PokerStars/HandHistory/HH${day} T${3_900_000_000 + i} No Limit Hold'em.txt`,
      status: i % 17 === 5 ? "error" : "ok",
      message: i % 17 === 5 ? "hand block 3: missing seat lines" : summary ? "imported tournament summary" : `imported ${10 + (i % 90)} hands`,
    };
  });

  return {
    config: {
      heroName: "Hero",
      handHistoryDir: "/home/player/PokerStars/HandHistory",
      tournamentSummaryDir: "/home/player/PokerStars/TournSummary",
      watcherEnabled: true,
      timezone: "America/New_York",
      dayBoundaryHour: 3,
      baseCurrency: "USD",
      buyInLevels: [11, 55, 162, 215, 530, 1050],
    },
    dbPath: "/home/player/.local/share/com.chiplore.app/chiplore.sqlite3",
    updatedAt: iso(now),
    lifetime: { hands: rows.reduce((sum, row) => sum + row.handsCount, 0), allInHands: 3120, evChips: 0 },
    liveTournaments: live,
    recentFinishes: recent,
    tournaments: rows,
    sessions,
    importEvents,
  };
}


