import { writable, type Readable } from 'svelte/store';
import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';

/** The flag names the pages ask about, by the name the native side uses. */
export const FeatureFlag = {
  actAutomation: 'act_automation',
  schedulingAct: 'scheduling_act',
  drive: 'drive',
  buddyWindow: 'buddy_window',
  chatWindow: 'chat_window',
  handoffWorkflows: 'handoff_workflows',
  signalsV1: 'signals_v1',
  emailAttentionLiveV2: 'email_attention_live_v2',
  todayV1: 'today_v1',
  heatView: 'heat_view'
} as const;

/** Enabled whatever the session says. */
export const DEFAULT_FEATURES = ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt'] as const;

/** The morning-brief surface is switched off in this build; pages hide it. */
export const MORNING_BRIEF_ENABLED = false;

export const FEATURES_LOAD_FAILED = "Voro couldn't load available integrations.";

export type FeatureStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface FeatureFlagsState {
  status: FeatureStatus;
  features: string[];
  error: string | null;
  generation: number;
}

export interface FeatureFlagStore extends Readable<FeatureFlagsState> {
  load(): Promise<void>;
  ensureLoaded(): Promise<void>;
  refresh(): Promise<void>;
  clear(): void;
  isEnabled(flag: string): boolean;
  filterIntegrations<T extends { id: string }>(items: T[], enabled?: ReadonlySet<string>): T[];
  enabledSet(): ReadonlySet<string>;
}

function readFeatureNames(result: unknown): string[] {
  if (!isRecord(result) || !Array.isArray(result.features)) return [];
  return result.features.filter((name): name is string => typeof name === 'string');
}

export function createFeatureFlagStore(): FeatureFlagStore {
  let enabled = new Set<string>(DEFAULT_FEATURES);
  let loaded = false;
  let inFlight: Promise<void> | null = null;
  let generation = 0;
  const state = writable<FeatureFlagsState>({ status: 'idle', features: [...enabled], error: null, generation });

  const publish = (status: FeatureStatus, error: string | null = null) =>
    state.set({ status, features: [...enabled], error, generation });

  const load = (): Promise<void> => {
    if (inFlight) return inFlight;
    const started = generation;
    publish('loading');
    const run = (async () => {
      try {
        const names = readFeatureNames(await invoke('get_enabled_features'));
        if (generation !== started) return;
        enabled = new Set<string>([...DEFAULT_FEATURES, ...names]);
        loaded = true;
        publish('ready');
      } catch {
        if (generation !== started) return;
        loaded = false;
        publish('error', FEATURES_LOAD_FAILED);
      }
    })();
    const marker = run.finally(() => {
      if (inFlight === marker) inFlight = null;
    });
    inFlight = marker;
    return marker;
  };

  const reset = () => {
    enabled = new Set<string>(DEFAULT_FEATURES);
    loaded = false;
    generation += 1;
    inFlight = null;
  };

  return {
    subscribe: state.subscribe,
    load,
    ensureLoaded: () => (loaded ? Promise.resolve() : load()),
    refresh: () => {
      reset();
      return load();
    },
    clear: () => {
      reset();
      publish('idle');
    },
    isEnabled: (flag) => enabled.has(flag),
    enabledSet: () => enabled,
    filterIntegrations: (items, set = enabled) =>
      items.filter((item) => item.id !== 'google_drive' || set.has(FeatureFlag.drive))
  };
}

/** The window's one feature-flag store. */
export const featureFlags = createFeatureFlagStore();
