import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

export interface PageSession {
  id: string;
  expiresAt: number;
}

export interface SessionValue {
  isAuthenticated: boolean;
  session: PageSession | null;
  setSession: (session: PageSession | null) => void;
}

const SessionContext = createContext<SessionValue | null>(null);

const DAY_MS = 24 * 60 * 60 * 1000;

/** The page session a login creates; nothing reads its expiry, it ends at logout or reload. */
export function newPageSession(now = Date.now()): PageSession {
  return { id: "local", expiresAt: now + DAY_MS };
}

// How many times a page session began or ended: work that outlives its page (a transfer answered
// after a logout) tells by it that the session it started in is gone.
let changes = 0;

export function sessionChanges(): number {
  return changes;
}

export function SessionProvider({ children, initial = null }: { children: ReactNode; initial?: PageSession | null }) {
  const [session, setState] = useState<PageSession | null>(initial);
  const setSession = useCallback((next: PageSession | null) => {
    changes += 1;
    setState(next);
  }, []);
  const value = useMemo(() => ({ isAuthenticated: session !== null, session, setSession }), [session, setSession]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSession must be used within a SessionProvider");
  return value;
}
