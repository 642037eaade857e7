import { createContext, useContext, useMemo, useState, type ReactNode } from "react";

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

export function SessionProvider({ children, initial = null }: { children: ReactNode; initial?: PageSession | null }) {
  const [session, setSession] = useState<PageSession | null>(initial);
  const value = useMemo(() => ({ isAuthenticated: session !== null, session, setSession }), [session]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSession must be used within a SessionProvider");
  return value;
}
