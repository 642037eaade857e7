// The window's frame (header, menu, hotkeys) takes no part in a move between pages. The router's
// own navigate function is made anew after every move and draws again whoever holds it, and so
// does its location; the frame holds these instead, which stay the same and always act on the
// router's latest. The parts that show where the window is (the topology button, back and
// forward) read the location themselves and are drawn again alone.
import { createContext, use, useLayoutEffect, useMemo, useRef, type ReactNode } from "react";
import { useLocation, useNavigate, type NavigateFunction, type NavigateOptions, type To } from "react-router";

export interface SteadyRouter {
  /** Moves as the router's navigate does. */
  navigate: NavigateFunction;
  /** The path shown now, read when asked (a refresh's scope, say). */
  pathname: () => string;
}

const Steady = createContext<SteadyRouter | null>(null);

/** Holds the router's latest navigate and path for the frame below it; `children` is not drawn again by a move. */
export function SteadyRouterProvider({ children }: { children: ReactNode }) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const latest = useRef({ navigate, pathname });
  useLayoutEffect(() => {
    latest.current = { navigate, pathname };
  });
  const steady = useMemo<SteadyRouter>(
    () => ({
      navigate: ((to: To | number, options?: NavigateOptions) =>
        typeof to === "number" ? latest.current.navigate(to) : latest.current.navigate(to, options)) as NavigateFunction,
      pathname: () => latest.current.pathname,
    }),
    [],
  );
  return <Steady value={steady}>{children}</Steady>;
}

export function useSteadyRouter(): SteadyRouter {
  const steady = use(Steady);
  if (steady === null) throw new Error("useSteadyRouter needs a SteadyRouterProvider above it");
  return steady;
}
