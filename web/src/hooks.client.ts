import type { HandleClientError } from '@sveltejs/kit';

export const handleError: HandleClientError = ({ error, status, message }) => {
  // A path without a page says so ("Not found: /x"); every other failure is unexpected and goes to the console.
  if (status === 404 && error instanceof Error) return { message: error.message };
  console.error(error);
  return { message };
};
