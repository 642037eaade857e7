/** The start page: an empty main area inside the frame. */
export function HomePage() {
  return null;
}
