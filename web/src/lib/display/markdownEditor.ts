import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import { Markdown } from 'tiptap-markdown';

/**
 * A read-only rich-text document over Markdown. Loaded on demand by the Markdown view: the editor toolkit is the
 * largest part of the bundle and most pages never show Markdown.
 */

interface MarkdownStorage {
  markdown: { getMarkdown(): string };
}

export interface MarkdownDocument {
  markdown(): string;
  replace(markdown: string): void;
  destroy(): void;
}

export function createMarkdownDocument(element: HTMLElement, markdown: string): MarkdownDocument {
  const editor = new Editor({
    element,
    editable: false,
    content: markdown,
    extensions: [
      StarterKit.configure({ heading: { levels: [1, 2, 3] }, link: false, underline: false, trailingNode: false }),
      TaskList,
      TaskItem.configure({ nested: true }),
      Markdown.configure({
        html: false,
        tightLists: true,
        bulletListMarker: '-',
        linkify: false,
        breaks: false,
        transformPastedText: false,
        transformCopiedText: false
      })
    ]
  });
  return {
    markdown: () => (editor.storage as unknown as MarkdownStorage).markdown.getMarkdown(),
    replace: (next) => editor.commands.setContent(next, { emitUpdate: false }),
    destroy: () => editor.destroy()
  };
}
