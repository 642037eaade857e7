// The analytics viewer's style sheets (@finos/perspective-viewer/dist/css/) open with
// `@include NAME;` statements: mixins of the library's own source that its build left unresolved
// in the published files. CSS has no such at-rule, so the web view drops them unread, while the
// build's CSS minifier warned about each of them on every build (and kept them in the output).
// They are taken out before the minifier sees them. Only that opening run is: an `@include`
// anywhere else in a sheet is left for the minifier to report.
import type { Plugin } from "vite";

const SHEET = /[\\/]node_modules[\\/]@finos[\\/]perspective-viewer[\\/]dist[\\/]css[\\/][^\\/]+\.css$/;
const OPENING_INCLUDES = /^(?:\s*@include\s+[\w-]+\s*;)+/;

/** The sheet without the `@include` statements it opens with. */
export function withoutOpeningIncludes(css: string): string {
  return css.replace(OPENING_INCLUDES, "");
}

export function perspectiveSheets(): Plugin {
  return {
    name: "pelmor-perspective-sheets",
    enforce: "pre",
    transform(code, id) {
      if (!SHEET.test(id.split("?", 1)[0]!)) return null;
      const css = withoutOpeningIncludes(code);
      return css === code ? null : { code: css, map: null };
    },
  };
}
