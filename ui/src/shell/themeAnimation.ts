const easing = "cubic-bezier(.2,.8,.2,1)";
const duration = 180;
const centre = "translate3d(-50%,-50%,0)";
// Marks the root element for as long as the swap plays.
const busyClass = "theme-swap-busy";

const copyFrames: Keyframe[] = [
  { transform: `${centre} translateY(0) scale(1) rotate(0)`, opacity: 1 },
  { transform: `${centre} translateY(18px) scale(1.04) rotate(4deg)`, opacity: 0.88, offset: 0.55 },
  { transform: `${centre} translateY(0) scale(.96) rotate(0)`, opacity: 0 },
];

const buttonFrames: Keyframe[] = [
  { transform: "scale(.95)", opacity: 0.75 },
  { transform: "scale(1.04)", opacity: 1, offset: 0.62 },
  { transform: "scale(1)", opacity: 1 },
];

// Plays the theme change: a copy of the old icon drops away above the new
// one while the button pulses. `change` switches the theme; `done` runs
// when both animations have ended, completed or cancelled. Returns false
// (having changed the theme at once) when there is nothing to animate.
export function animateThemeChange(
  button: HTMLElement | null,
  icon: Element | null,
  change: () => void,
  done: () => void,
): boolean {
  if (!button || !icon || typeof button.animate !== "function" || typeof icon.cloneNode !== "function") {
    change();
    return false;
  }
  const rect = icon.getBoundingClientRect();
  const copy = icon.cloneNode(true) as HTMLElement | SVGElement;
  Object.assign(copy.style, {
    position: "fixed",
    left: `${rect.left + rect.width / 2}px`,
    top: `${rect.top + rect.height / 2}px`,
    transform: centre,
    zIndex: "9999",
    pointerEvents: "none",
    willChange: "transform,opacity",
    backfaceVisibility: "hidden",
    width: `${rect.width}px`,
    height: `${rect.height}px`,
    color: "var(--c-ink)",
  });
  document.body.appendChild(copy);
  (icon as HTMLElement | SVGElement).style.visibility = "hidden";
  const root = document.documentElement;
  root.classList.add(busyClass);
  change();

  const timing = { duration, easing };
  let animations: Animation[];
  try {
    animations = [
      copy.animate(copyFrames, { ...timing, fill: "forwards" }),
      button.animate(buttonFrames, { ...timing, fill: "both" }),
    ];
  } catch {
    animations = [];
  }
  void Promise.allSettled(animations.map((animation) => animation.finished)).then(() => {
    copy.remove();
    root.classList.remove(busyClass);
    done();
  });
  return true;
}
