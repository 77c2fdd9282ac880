// Every window renders in its own web view from the embedded bundle: there is no server to render on.
export const ssr = false;
export const prerender = false;
export const trailingSlash = 'never';
