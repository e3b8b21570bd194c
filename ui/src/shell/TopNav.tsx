import { Moon, Sun, Sunset } from "lucide-react";
import { useRef } from "react";
import { navTabs, type ViewId } from "../format/defaults";
import { animateThemeChange } from "./themeAnimation";
import { nextTheme, type Theme } from "./theme";

const themeIcons = { light: Sun, dark: Moon, vaporwave: Sunset } as const;

export interface TopNavProps {
  view: ViewId;
  onSelectView: (view: ViewId) => void;
  theme: Theme;
  onThemeChange: (theme: Theme) => void;
}

export function TopNav({ view, onSelectView, theme, onThemeChange }: TopNavProps) {
  const buttonRef = useRef<HTMLButtonElement>(null);
  const iconRef = useRef<HTMLSpanElement>(null);
  const changing = useRef(false);
  const ThemeIcon = themeIcons[theme];

  const cycleTheme = () => {
    if (changing.current) return;
    const next = nextTheme(theme);
    const drawing = iconRef.current?.querySelector("svg") ?? null;
    changing.current = true;
    const animated = animateThemeChange(
      buttonRef.current,
      drawing,
      () => onThemeChange(next),
      () => {
        changing.current = false;
      },
    );
    if (!animated) changing.current = false;
  };

  return (
    <header className="topnav">
      <div className="topnav-frame">
        <nav className="nav-tabs">
          {navTabs.map((tab) => (
            <button
              key={tab.id}
              type="button"
              className={tab.id === view ? "btn-zine nav-tab active" : "btn-zine nav-tab"}
              onClick={() => onSelectView(tab.id)}
            >
              <span>{tab.label}</span>
            </button>
          ))}
        </nav>
        <button
          ref={buttonRef}
          type="button"
          className="btn-zine icon-only theme-cycle-button"
          title="Toggle Theme"
          onClick={cycleTheme}
        >
          <span ref={iconRef} className="theme-cycle-icon">
            <ThemeIcon size={18} />
          </span>
        </button>
      </div>
    </header>
  );
}
